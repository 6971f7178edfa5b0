/* IDS files: an optional header text, then entries "number symbol" with,
   in ACTION.IDS and TRIGGER.IDS, a parenthesised list of formal arguments
   "kind:name*idsfile,". The semantic actions are in idsparser.cpp. */
%token ENTRY_FILE 1
%token <string> STRING
%token <int32> INTEGER
%token LPAREN RPAREN COLON STAR COMMA
%token EOF 0
/* A text may be followed by a STRING that begins the next formal's kind;
   the text takes it (shift), so a name without "*" takes every STRING
   after the colon and the IDS file is empty, and formals are separated
   by commas. */
%expect 3
%start entry_point
%%
file : STRING entries EOF
     | entries EOF ;
entries :
        | entry entries ;
entry : INTEGER text formals ;
text :
     | STRING text ;
formals :
        | LPAREN formal_list RPAREN ;
formal_list :
            | formal formal_list ;
formal : kind COLON text star text comma ;
star :
     | STAR ;
comma :
      | COMMA ;
kind : STRING
     | INTEGER ;
entry_point : ENTRY_FILE file ;
%%
