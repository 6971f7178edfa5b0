# Grammar tables and lexers are generated at build time.
#
# Each *.y file under src/ (and, for the tests, under tests/) is run
# through byacc (by scripts/run_byacc.py, which holds it to the conflicts
# the grammar declares with %expect and %expect-rr); scripts/yacc_tables.py
# turns byacc's packed tables into a C++ source holding them as static data
# (NAME_tables.cpp) and a header of the grammar's tokens (NAME_tokens.h).
# Each *.re file under src/ is a re2c lexer, turned into NAME.cpp (see
# src/core/lexbuf.h for how lexers are written). All generated files go to
# ${CMAKE_BINARY_DIR}/generated, which is on the include path.
find_program(BYACC_EXECUTABLE NAMES byacc)
find_program(RE2C_EXECUTABLE NAMES re2c)
find_package(Python3 COMPONENTS Interpreter)

function(_varnu_grammar_tables target g)
  set(_outdir ${CMAKE_BINARY_DIR}/generated)
  get_filename_component(_name ${g} NAME_WE)
  set(_cpp ${_outdir}/${_name}_tables.cpp)
  set(_hdr ${_outdir}/${_name}_tokens.h)
  add_custom_command(
    OUTPUT ${_cpp} ${_hdr}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${_outdir}/byacc_${_name}
    COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/scripts/run_byacc.py ${BYACC_EXECUTABLE}
            ${g} ${_outdir}/byacc_${_name}/${_name}
    COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/scripts/yacc_tables.py
            ${g} ${_outdir}/byacc_${_name}/${_name}.tab.c ${_name} ${_cpp} ${_hdr}
    DEPENDS ${g} ${CMAKE_SOURCE_DIR}/scripts/yacc_tables.py ${CMAKE_SOURCE_DIR}/scripts/run_byacc.py
    COMMENT "Generating parse tables for ${_name}"
    VERBATIM)
  target_sources(${target} PRIVATE ${_cpp} ${_hdr})
endfunction()

function(_varnu_need_byacc grammars)
  if(grammars AND (NOT BYACC_EXECUTABLE OR NOT Python3_Interpreter_FOUND))
    message(FATAL_ERROR "byacc and python3 are needed to build the grammar tables (run scripts/setup.sh)")
  endif()
endfunction()

function(varnu_add_grammars target)
  set(_outdir ${CMAKE_BINARY_DIR}/generated)
  file(MAKE_DIRECTORY ${_outdir})
  file(GLOB_RECURSE _grammars CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/*.y)
  _varnu_need_byacc("${_grammars}")
  foreach(g ${_grammars})
    _varnu_grammar_tables(${target} ${g})
  endforeach()

  file(GLOB_RECURSE _lexers CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/*.re)
  if(_lexers AND NOT RE2C_EXECUTABLE)
    message(FATAL_ERROR "re2c is needed to build the lexers (run scripts/setup.sh)")
  endif()
  foreach(l ${_lexers})
    get_filename_component(_name ${l} NAME_WE)
    set(_cpp ${_outdir}/${_name}.cpp)
    add_custom_command(
      OUTPUT ${_cpp}
      COMMAND ${RE2C_EXECUTABLE} -W -Werror --no-generation-date --no-version
              -I ${CMAKE_SOURCE_DIR}/src -o ${_cpp} ${l}
      DEPENDS ${l} ${CMAKE_SOURCE_DIR}/src/core/lexbuf.re2c
      COMMENT "Generating lexer ${_name}"
      VERBATIM)
    target_sources(${target} PRIVATE ${_cpp})
  endforeach()

  if(VARNU_TESTS)
    varnu_add_test_grammars()
  endif()
endfunction()

# Grammars written for tests (tests/<folder>/*.y) go into a small library
# per test folder, linked into that folder's test executable once the tests
# directory has defined it.
function(varnu_add_test_grammars)
  foreach(dir core scripts tp2 interp installer)
    file(GLOB_RECURSE _grammars CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/${dir}/*.y)
    if(_grammars)
      _varnu_need_byacc("${_grammars}")
      set(_lib varnu_test_grammars_${dir})
      add_library(${_lib} STATIC)
      target_link_libraries(${_lib} PUBLIC varnu_lib)
      foreach(g ${_grammars})
        _varnu_grammar_tables(${_lib} ${g})
      endforeach()
      # (arguments of a deferred call are expanded when it runs, hence EVAL)
      cmake_language(EVAL CODE "cmake_language(DEFER CALL _varnu_link_test_grammars ${dir} ${_lib})")
    endif()
  endforeach()
endfunction()

function(_varnu_link_test_grammars dir lib)
  if(TARGET test_${dir})
    target_link_libraries(test_${dir} PRIVATE ${lib})
  endif()
endfunction()
