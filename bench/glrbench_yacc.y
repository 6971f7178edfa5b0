/* The benchmark's deterministic grammar for byacc (see glrbench.glr). */
%token ENTRY 1
%token <int> NUM ID
%token ASSIGN SEMI PLUS TIMES LP RP
%token EOF 0
%start entry
%%
prog : stmts EOF ;
stmts : | stmts stmt ;
stmt : ID ASSIGN expr SEMI ;
expr : expr PLUS term | term ;
term : term TIMES factor | factor ;
factor : NUM | ID | LP expr RP ;
entry : ENTRY prog ;
%%
