# vornimp_add_jar(<name> SOURCE_DIR <dir> [CLASSPATH <jar>...] [DEPENDS <target>...])
# Compiles every .java file below SOURCE_DIR into ${CMAKE_CURRENT_BINARY_DIR}/<name>.jar
# and defines the target <name>; the jar's path is in the target property JAR_FILE.
function(vornimp_add_jar name)
  cmake_parse_arguments(J "" "SOURCE_DIR" "CLASSPATH;DEPENDS" ${ARGN})
  file(GLOB_RECURSE _sources CONFIGURE_DEPENDS "${J_SOURCE_DIR}/*.java")
  set(_classes "${CMAKE_CURRENT_BINARY_DIR}/${name}.classes")
  set(_jar "${CMAKE_CURRENT_BINARY_DIR}/${name}.jar")
  set(_list "${CMAKE_CURRENT_BINARY_DIR}/${name}.sources")
  string(REPLACE ";" "\n" _lines "${_sources}")
  file(WRITE "${_list}" "${_lines}\n")
  set(_cp "")
  if(J_CLASSPATH)
    string(REPLACE ";" ":" _cp "${J_CLASSPATH}")
    set(_cp -classpath "${_cp}")
  endif()
  # Lint warnings are errors under VORNIMP_WERROR, as the compiler's are.
  set(_werror "")
  if(VORNIMP_WERROR)
    set(_werror -Werror)
  endif()
  add_custom_command(OUTPUT "${_jar}"
    COMMAND ${CMAKE_COMMAND} -E rm -rf "${_classes}"
    COMMAND ${CMAKE_COMMAND} -E make_directory "${_classes}"
    COMMAND "${VORNIMP_JAVAC}" --release 17 -encoding UTF-8 -Xlint:all -Xlint:-options ${_werror}
            -nowarn ${_cp} -d "${_classes}" "@${_list}"
    COMMAND "${VORNIMP_JAR}" cf "${_jar}" -C "${_classes}" .
    DEPENDS ${_sources} ${J_CLASSPATH} ${J_DEPENDS}
    COMMENT "Building ${name}.jar"
    VERBATIM)
  add_custom_target(${name} ALL DEPENDS "${_jar}")
  set_target_properties(${name} PROPERTIES JAR_FILE "${_jar}")
endfunction()
