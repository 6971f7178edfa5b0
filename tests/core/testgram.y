/* A small grammar for the tests of the parser runtime: two entry points,
   a right-recursive list that needs deep stacks, a rule whose action starts
   a nested parse, rules whose actions fail, and an error rule. */
%token ENTRY_LIST 1
%token ENTRY_PAIR 2
%token <string> WORD
%token <int> NUM
%token LP RP COMMA NEST BOOM REJECT CLEAR
%token EOF 0
%start entry
%%
list : items EOF ;
items : | item items ;
item : WORD | NUM | LP items RP | NEST WORD | BOOM | REJECT | LP error RP | CLEAR ;
pair : NUM COMMA NUM EOF ;
entry : ENTRY_LIST list | ENTRY_PAIR pair ;
%%
