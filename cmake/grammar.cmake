# Grammar tables are generated at build time. Each *.y file under src/ is run
# through byacc and its packed tables are turned into a C++ source by
# scripts/yacc_tables.py (see that script for the layout). The generated
# sources are added to the given target.
find_program(BYACC_EXECUTABLE NAMES byacc)
find_package(Python3 COMPONENTS Interpreter)

function(varnu_add_grammars target)
  file(GLOB_RECURSE _grammars CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/*.y)
  if(_grammars AND NOT BYACC_EXECUTABLE)
    message(FATAL_ERROR "byacc is needed to build the grammar tables (run scripts/setup.sh)")
  endif()
  foreach(g ${_grammars})
    get_filename_component(_name ${g} NAME_WE)
    set(_outdir ${CMAKE_BINARY_DIR}/generated)
    set(_out ${_outdir}/${_name}_tables.cpp)
    add_custom_command(
      OUTPUT ${_out}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${_outdir}/byacc_${_name}
      COMMAND ${BYACC_EXECUTABLE} -v -b ${_outdir}/byacc_${_name}/${_name} ${g}
      COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/scripts/yacc_tables.py
              ${_outdir}/byacc_${_name}/${_name}.tab.c ${_name} ${_out}
      DEPENDS ${g} ${CMAKE_SOURCE_DIR}/scripts/yacc_tables.py
      COMMENT "Generating parse tables for ${_name}"
      VERBATIM)
    target_sources(${target} PRIVATE ${_out})
  endforeach()
endfunction()
