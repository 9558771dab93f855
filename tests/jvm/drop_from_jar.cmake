# Copies the jar IN to OUT without the entry DROP.
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
execute_process(COMMAND ${JAR} xf ${IN} WORKING_DIRECTORY ${WORK} COMMAND_ERROR_IS_FATAL ANY)
file(REMOVE ${WORK}/${DROP})
file(REMOVE_RECURSE ${WORK}/META-INF)
execute_process(COMMAND ${JAR} cf ${OUT} -C ${WORK} . COMMAND_ERROR_IS_FATAL ANY)
