# cmake -DBUILD=<build dir> -DDEST=<scratch dir> -P install_check.cmake:
# installs the build into DEST and checks that DEST/bin holds the programs,
# the tools and KESTO.MSG.
file(REMOVE_RECURSE ${DEST})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD} --prefix ${DEST}
                RESULT_VARIABLE rc OUTPUT_QUIET)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "cmake --install failed: ${rc}")
endif()
foreach(f kesto vanto nlhtml kicad2nl nlc nldump msgc KESTO.MSG)
  if(NOT EXISTS ${DEST}/bin/${f})
    message(FATAL_ERROR "${f} is not installed in ${DEST}/bin")
  endif()
endforeach()
file(REMOVE_RECURSE ${DEST})
