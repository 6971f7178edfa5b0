/* BCS text: "SC", condition-response blocks, "SC". Triggers ("TR"),
   responses ("RE") with actions ("AC") and object specifiers ("OB") are
   runs of numbers and quoted strings between their two-letter keywords.
   Parsing ends at the closing SC. The semantic actions are in
   bcsparser.cpp. */
%token ENTRY_FILE 1
%token SC CR CO TR RS RE AC OB
%token LPAREN RPAREN LBRACKET RBRACKET PERIOD COMMA NOT
%token EOF 0
%token <string> STRING
%token <int32> INTEGER
%start entry_point
%%
file :
     | SC blocks SC ;
blocks :
       | blocks block ;
block : CR CO triggers CO RS responses RS CR ;
triggers :
         | triggers trigger ;
trigger : TR INTEGER INTEGER object TR
        | TR INTEGER INTEGER INTEGER INTEGER INTEGER STRING STRING object TR
        | TR INTEGER INTEGER INTEGER INTEGER INTEGER LBRACKET INTEGER COMMA INTEGER RBRACKET STRING STRING object TR ;
responses :
          | responses response ;
response : RE INTEGER actions RE ;
actions :
        | actions action ;
action : AC INTEGER object object object INTEGER INTEGER INTEGER INTEGER last_number strings AC ;
last_number :
            | INTEGER ;
strings :
        | STRING
        | STRING STRING ;
object : OB numbers region STRING numbers OB ;
numbers :
        | numbers INTEGER ;
region :
       | LBRACKET INTEGER PERIOD INTEGER PERIOD INTEGER PERIOD INTEGER RBRACKET ;
entry_point : ENTRY_FILE file ;
%%
