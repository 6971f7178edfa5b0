/* A small outer language for the test of a script compile nested inside
   another parse, the way the dialogue compiler checks trigger texts:
   items are words and "check" followed by a quoted trigger text. */
%token ENTRY_LIST 1
%token <string> WORD TEXT
%token CHECK
%token EOF 0
%start entry
%%
list : items EOF ;
items :
      | items item ;
item : WORD
     | CHECK TEXT ;
entry : ENTRY_LIST list ;
%%
