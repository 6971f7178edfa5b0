/* D files (dialogue actions), TRA files (translations) and the installed-
   components log share one token set and these tables: three entry points.
   The semantic actions, one per rule in this order, are in dparser.cpp.

   Headers (the keyword and names before a body) are rules of their own, so
   that their work (setting the current unit) is done before the body is
   read. Chain continuations are a right-recursive list: their lines are
   numbered from the last continuation to the first. */
%token ENTRY_D 1
%token ENTRY_TRA 2
%token ENTRY_LOG 3
%token ADD_STATE_TRIGGER ADD_TRANS_TRIGGER ADD_TRANS_ACTION ALTER_TRANS APPEND APPEND_EARLY APPENDI
%token BEGIN BRANCH CHAIN2 CHAIN3 COPY_TRANS COPY_TRANS_LATE DO END EQUALS EQUALSEQUALS EXIT
%token EXTEND_BOTTOM EXTEND_BOTTOM_REGEXP EXTEND_TOP EXTEND_TOP_REGEXP EXTERN FLAGS GOTO IF
%token IF_FILE_EXISTS INTERJECT INTERJECT_COPY_TRANS INTERJECT_COPY_TRANS2 INTERJECT_COPY_TRANS3
%token INTERJECT_COPY_TRANS4 JOURNAL SOLVED_JOURNAL UNSOLVED_JOURNAL PLUS REPLACE REPLACE_ACTION_TEXT
%token REPLACE_ACTION_TEXT_PROCESS REPLACE_ACTION_TEXT_REGEXP REPLACE_ACTION_TEXT_PROCESS_REGEXP
%token REPLACE_SAY REPLACE_STATE_TRIGGER REPLACE_TRANS_ACTION REPLACE_TRIGGER_TEXT
%token REPLACE_TRIGGER_TEXT_REGEXP REPLY SAY SET_WEIGHT STRING_CONCAT THEN WEIGHT
%token EOF 0
%token <string> SOUND STRING INLINED_FILE
%token <int> STRING_REF TRANS_REF FORCED_STRING_REF
%start entry_point
%%
d_file : action_list EOF ;
action_list :
            | action_list action ;
action : begin_header state_list
       | append_header state_list END
       | append_early_header state_list END
       | extend_top_header transition_list END
       | extend_bottom_header transition_list END
       | replace_header state_list END
       | REPLACE_SAY STRING STRING text
       | REPLACE_STATE_TRIGGER STRING STRING STRING string_list
       | ADD_STATE_TRIGGER STRING STRING STRING string_list
       | ADD_TRANS_TRIGGER STRING STRING STRING string_list do_list
       | ADD_TRANS_ACTION STRING BEGIN string_list END BEGIN string_list END STRING
       | ALTER_TRANS STRING BEGIN string_list END BEGIN string_list END BEGIN alter_list END
       | REPLACE_TRANS_ACTION STRING BEGIN string_list END BEGIN string_list END STRING STRING
       | SET_WEIGHT STRING STRING STRING_REF
       | REPLACE_TRIGGER_TEXT STRING STRING STRING
       | REPLACE_TRIGGER_TEXT_REGEXP STRING STRING STRING
       | REPLACE_ACTION_TEXT STRING STRING STRING string_list
       | REPLACE_ACTION_TEXT_REGEXP STRING STRING STRING string_list
       | REPLACE_ACTION_TEXT_PROCESS STRING STRING STRING string_list
       | REPLACE_ACTION_TEXT_PROCESS_REGEXP STRING STRING STRING string_list
       | chain3_header chain_group chain_conts chain_epilogue
       | interject_header chain_conts chain_epilogue
       | ict_header chain_conts END ;

begin_header : BEGIN STRING opt_string ;
append_header : APPEND opt_if_file_exists STRING ;
append_early_header : APPEND_EARLY opt_if_file_exists STRING ;
extend_top_header : EXTEND_TOP STRING string_list opt_position ;
extend_bottom_header : EXTEND_BOTTOM STRING string_list opt_position ;
replace_header : REPLACE STRING ;
chain3_header : CHAIN3 opt_chain_entry opt_if_file_exists STRING STRING ;
interject_header : INTERJECT STRING STRING STRING ;
ict_header : INTERJECT_COPY_TRANS STRING STRING STRING
           | INTERJECT_COPY_TRANS2 STRING STRING STRING
           | INTERJECT_COPY_TRANS3 STRING STRING STRING
           | INTERJECT_COPY_TRANS4 STRING STRING STRING ;

opt_string :
           | STRING ;
opt_if_file_exists :
                   | IF_FILE_EXISTS ;
opt_position :
             | STRING_REF ;
opt_then :
         | THEN ;
opt_begin :
          | BEGIN ;
opt_weight :
           | WEIGHT STRING_REF ;
opt_chain_entry :
                | IF opt_weight STRING THEN ;
string_list :
            | string_list STRING ;
do_list :
        | DO string_list ;
alter_list :
           | alter_list STRING STRING ;

state_list :
           | state_list state_item ;
state_item : IF opt_weight STRING opt_then opt_begin STRING SAY say_list transition_list END
           | appendi_header state_list END
           | CHAIN2 STRING STRING text chain2_list END STRING STRING ;
appendi_header : APPENDI STRING ;
say_list : text
         | say_list EQUALS text ;
chain2_list :
            | chain2_list EQUALS text
            | chain2_list EQUALSEQUALS text ;

transition_list :
                | transition_list transition ;
transition : IF STRING opt_then feature_list target
           | PLUS opt_string PLUS text feature_list target
           | COPY_TRANS STRING STRING
           | COPY_TRANS_LATE STRING STRING ;
feature_list :
             | feature_list feature ;
feature : REPLY text
        | DO STRING
        | JOURNAL text
        | SOLVED_JOURNAL text
        | UNSOLVED_JOURNAL text
        | FLAGS STRING ;
target : GOTO STRING
       | PLUS STRING
       | EXTERN STRING STRING
       | EXTERN IF_FILE_EXISTS STRING STRING
       | EXIT ;

chain_group : chain_line
            | chain_group EQUALS chain_line ;
chain_line : opt_condition text opt_do ;
opt_condition :
              | IF STRING opt_then ;
opt_do :
       | DO STRING ;
chain_conts :
            | chain_cont chain_conts ;
chain_cont : EQUALSEQUALS opt_if_file_exists STRING chain_group
           | BRANCH STRING BEGIN chain_conts END ;
chain_epilogue : END STRING STRING
               | EXTERN STRING STRING
               | COPY_TRANS STRING STRING
               | COPY_TRANS_LATE STRING STRING
               | EXIT
               | END transition_list ;

text : words opt_sound
     | words opt_sound words opt_sound
     | STRING_REF
     | TRANS_REF
     | FORCED_STRING_REF text ;
words : STRING
      | words STRING_CONCAT STRING ;
opt_sound :
          | SOUND ;

tra_file : tra_list EOF ;
tra_list :
         | tra_list TRANS_REF EQUALS text ;

/* A word after a record's two numbers is its label unless a "#" number
   follows it: right recursion lets the next token decide. */
log_file : log_list EOF ;
log_list :
         | STRING STRING_REF STRING_REF log_list
         | STRING STRING_REF STRING_REF STRING log_list ;

entry_point : ENTRY_D d_file
            | ENTRY_TRA tra_file
            | ENTRY_LOG log_file ;
%%
