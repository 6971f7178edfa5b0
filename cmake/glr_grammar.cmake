# GLR grammar tables are generated at build time by our own generator,
# glrgen (tools/glrgen), from a grammar description NAME.glr (the format is
# described in tools/glrgen/grammar_read.cpp). It writes NAME_glrtables.cpp
# (the tables and the reduction array), NAME_glr.h (symbol numbers, the
# tables' accessors and the declarations of the grammar's actions, which the
# grammar's unit defines) and NAME_glr.report (every state, the ambiguous
# cells first) into ${CMAKE_BINARY_DIR}/generated, and prints the census.
#
# Every *.glr under src/ goes into the program's library; tests/<folder>/*.glr
# into a small library linked into that folder's test executable. Elsewhere
# (bench/) a target declares its grammar with varnu_add_glr_grammar.

# The generator's core is a library, which the engine's tests also use to
# build tables of grammars they make up.
file(GLOB _glrgen_sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tools/glrgen/*.cpp)
list(REMOVE_ITEM _glrgen_sources ${CMAKE_SOURCE_DIR}/tools/glrgen/main.cpp)
add_library(glrgen_core STATIC ${_glrgen_sources})
target_include_directories(glrgen_core PUBLIC ${CMAKE_SOURCE_DIR}/tools/glrgen)
add_executable(glrgen ${CMAKE_SOURCE_DIR}/tools/glrgen/main.cpp)
target_link_libraries(glrgen PRIVATE glrgen_core)
if(VARNU_TESTS)
  cmake_language(DEFER CALL _varnu_link_test_grammars tp2 glrgen_core)
endif()

function(varnu_add_glr_grammar target g)
  set(_outdir ${CMAKE_BINARY_DIR}/generated)
  file(MAKE_DIRECTORY ${_outdir})
  get_filename_component(_name ${g} NAME_WE)
  set(_cpp ${_outdir}/${_name}_glrtables.cpp)
  set(_hdr ${_outdir}/${_name}_glr.h)
  set(_rep ${_outdir}/${_name}_glr.report)
  add_custom_command(
    OUTPUT ${_cpp} ${_hdr}
    BYPRODUCTS ${_rep}
    COMMAND $<TARGET_FILE:glrgen> ${g} --cpp ${_cpp} --header ${_hdr} --report ${_rep}
    DEPENDS ${g} glrgen
    COMMENT "Generating GLR tables for ${_name}"
    VERBATIM)
  target_sources(${target} PRIVATE ${_cpp} ${_hdr})
endfunction()

function(varnu_add_glr_grammars target)
  file(GLOB_RECURSE _grammars CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/*.glr)
  foreach(g ${_grammars})
    varnu_add_glr_grammar(${target} ${g})
  endforeach()
  if(VARNU_TESTS)
    foreach(dir core scripts tp2 interp installer)
      file(GLOB_RECURSE _grammars CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/${dir}/*.glr)
      if(_grammars)
        set(_lib varnu_test_glr_grammars_${dir})
        add_library(${_lib} STATIC)
        target_link_libraries(${_lib} PUBLIC varnu_lib)
        foreach(g ${_grammars})
          varnu_add_glr_grammar(${_lib} ${g})
        endforeach()
        cmake_language(EVAL CODE "cmake_language(DEFER CALL _varnu_link_test_grammars ${dir} ${_lib})")
      endif()
    endforeach()
  endif()
endfunction()
