/* BAF, the source language of game scripts: blocks "IF triggers THEN
   responses END", each response "RESPONSE #weight" and its actions.
   Three entry points: a whole script, a trigger list (ended by THEN or the
   end of input) and an action list (ended by END, RESPONSE or the end of
   input); the token that ends a list is the last one read. The semantic
   actions are in bafparser.cpp. */
%token ENTRY_SCRIPT 1
%token ENTRY_TRIGGERS 2
%token ENTRY_ACTIONS 3
%token LPAREN RPAREN LBRACKET RBRACKET PERIOD COMMA ACTIONOVERRIDE NOT
%token EOF 0
%token IF THEN END RESPONSE ANYONE
%token <string> STRING SYMBOL TILDE_STRING
%token <int32> INTEGER TRANS_REF
%start entry_point
%%
script : blocks EOF ;
blocks :
       | blocks block ;
block : IF triggers THEN responses END ;
trigger_list : triggers EOF
             | triggers THEN ;
triggers :
         | triggers trigger ;
trigger : not SYMBOL LPAREN arguments RPAREN ;
not :
    | NOT ;
arguments :
          | argument_list ;
argument_list : argument
              | argument_list COMMA argument ;
argument : SYMBOL call region
         | INTEGER region
         | STRING region
         | LBRACKET items RBRACKET region
         | TILDE_STRING sound
         | TILDE_STRING sound TILDE_STRING sound
         | TRANS_REF ;
call :
     | LPAREN RPAREN
     | LPAREN argument RPAREN ;
region :
       | LBRACKET INTEGER PERIOD INTEGER PERIOD INTEGER PERIOD INTEGER RBRACKET ;
sound :
      | LBRACKET SYMBOL RBRACKET ;
items :
      | item_list ;
item_list : item
          | item_list PERIOD item ;
item : INTEGER
     | ANYONE
     | SYMBOL ;
responses :
          | responses response ;
response : RESPONSE INTEGER actions ;
action_list : actions EOF
            | actions END
            | actions RESPONSE ;
actions :
        | actions item_action ;
item_action : action
            | ACTIONOVERRIDE LPAREN argument COMMA action closing ;
closing :
        | RPAREN ;
action : SYMBOL LPAREN arguments RPAREN ;
entry_point : ENTRY_SCRIPT script
            | ENTRY_TRIGGERS trigger_list
            | ENTRY_ACTIONS action_list ;
%%
