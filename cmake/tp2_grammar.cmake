# The two TP2 parsers come from one grammar source, src/tp2/tp2.grammar:
# scripts/tp2_grammar.py writes from it the byacc grammar of the LALR
# parser (then handled like every other .y file), the description our GLR
# table generator reads (then handled like every other .glr file), and the
# semantic actions of both parsers. Everything lands in
# ${CMAKE_BINARY_DIR}/generated.
#
# The LALR grammar is written twice: byacc's report on the first version
# tells how many states act on each token, and the second numbers the
# tokens by that count, which packs byacc's tables into 16 bits.
function(varnu_add_tp2_grammar target)
  set(_outdir ${CMAKE_BINARY_DIR}/generated)
  set(_src ${CMAKE_SOURCE_DIR}/src/tp2/tp2.grammar)
  set(_script ${CMAKE_SOURCE_DIR}/scripts/tp2_grammar.py)
  set(_draft ${_outdir}/byacc_toldparser_draft)
  add_custom_command(
    OUTPUT ${_outdir}/toldparser.y
    COMMAND ${CMAKE_COMMAND} -E make_directory ${_draft}
    COMMAND ${Python3_EXECUTABLE} ${_script} ${_src} byacc ${_draft}/draft.y
    COMMAND ${BYACC_EXECUTABLE} -v -b ${_draft}/draft ${_draft}/draft.y
    COMMAND ${Python3_EXECUTABLE} ${_script} ${_src} byacc ${_outdir}/toldparser.y ${_draft}/draft.output
    DEPENDS ${_src} ${_script}
    COMMENT "Writing the LALR grammar of TP2 files"
    VERBATIM)
  _varnu_grammar_tables(${target} ${_outdir}/toldparser.y)
  add_custom_command(
    OUTPUT ${_outdir}/tp2.glr
    COMMAND ${Python3_EXECUTABLE} ${_script} ${_src} glr ${_outdir}/tp2.glr
    DEPENDS ${_src} ${_script}
    COMMENT "Writing the GLR grammar of TP2 files"
    VERBATIM)
  varnu_add_glr_grammar(${target} ${_outdir}/tp2.glr)
  foreach(_kind lalr glr)
    add_custom_command(
      OUTPUT ${_outdir}/tp2_${_kind}_actions.cpp
      COMMAND ${Python3_EXECUTABLE} ${_script} ${_src} ${_kind}-actions ${_outdir}/tp2_${_kind}_actions.cpp
      DEPENDS ${_src} ${_script}
      COMMENT "Writing the ${_kind} actions of TP2 files"
      VERBATIM)
    target_sources(${target} PRIVATE ${_outdir}/tp2_${_kind}_actions.cpp)
  endforeach()
endfunction()
