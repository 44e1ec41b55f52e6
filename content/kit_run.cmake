# Runs the built game headless in a scratch copy of the kit.
#   MODE=record:  plays E1M1 from the input script SCRIPT for TICKS ticks and
#                 records it; the demo goes into the kit as DEMO.
#   MODE=picture: plays E1M1 from the input script SCRIPT (the walk-through
#                 the demo is recorded from) up to TICK and writes that
#                 frame with its tick under it as OUT (a PNG); with
#                 COMPARE, fails unless OUT has the pixels of that file (as
#                 the program SAME decodes them: the bytes depend on the
#                 PNG library's build).
# cmake -DMODE=... -DKIT=... -DDREKO=... -DSCRATCH=... -DDEMO=... -DSCRIPT=...
#       [-DTICKS= | -DSHEET= -DTICK= -DOUT= [-DCOMPARE= -DSAME=]] -P kit_run.cmake
foreach(var MODE KIT DREKO SCRATCH DEMO SCRIPT)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "kit_run: ${var} is not set")
  endif()
endforeach()

file(REMOVE_RECURSE "${SCRATCH}")
file(MAKE_DIRECTORY "${SCRATCH}")
# The game's working folder: every loose file of the kit (the game writes its
# configuration and the demo here, never into the kit); a recording starts
# without the kit's earlier demo.
file(GLOB files LIST_DIRECTORIES false "${KIT}/*")
foreach(f ${files})
  get_filename_component(name "${f}" NAME)
  if(NOT (MODE STREQUAL "record" AND name MATCHES "\\.DEM$"))
    file(COPY_FILE "${f}" "${SCRATCH}/${name}")
  endif()
endforeach()

# Headless, from its script alone: it reads no terminal of whoever runs this,
# and is given no display of theirs.
set(env --unset=DISPLAY --unset=WAYLAND_DISPLAY DREKO_VIDEO=none DREKO_CLOCK=virtual DREKO_AUDIO=none)
if(MODE STREQUAL "record")
  execute_process(
    COMMAND ${CMAKE_COMMAND} -E env ${env} DREKO_TICKS=${TICKS} DREKO_INPUT=${SCRIPT}
            "${DREKO}" -map E1M1 -nocd -record ${DEMO}
    WORKING_DIRECTORY "${SCRATCH}" INPUT_FILE /dev/null RESULT_VARIABLE rc OUTPUT_VARIABLE said ERROR_VARIABLE said)
  if(NOT rc EQUAL 0 OR NOT EXISTS "${SCRATCH}/${DEMO}")
    message(FATAL_ERROR "kit_run: the game did not record ${DEMO} (exit ${rc}):\n${said}")
  endif()
  # Into place under a temporary name, so that a broken run leaves no half demo.
  file(COPY_FILE "${SCRATCH}/${DEMO}" "${KIT}/${DEMO}.tmp")
  file(RENAME "${KIT}/${DEMO}.tmp" "${KIT}/${DEMO}")
elseif(MODE STREQUAL "picture")
  math(EXPR stop "${TICK} + 1")
  execute_process(
    COMMAND ${CMAKE_COMMAND} -E env ${env} DREKO_TICKS=${stop} DREKO_SHOTS=${TICK} DREKO_SHOTDIR=.
            DREKO_INPUT=${SCRIPT} "${DREKO}" -map E1M1 -nocd -nodemo
    WORKING_DIRECTORY "${SCRATCH}" INPUT_FILE /dev/null RESULT_VARIABLE rc OUTPUT_VARIABLE said ERROR_VARIABLE said)
  file(GLOB shot "${SCRATCH}/tick*.png")
  if(NOT rc EQUAL 0 OR NOT shot)
    message(FATAL_ERROR "kit_run: the walk-through's tick ${TICK} was not shown (exit ${rc}):\n${said}")
  endif()
  execute_process(COMMAND "${SHEET}" -shrink 1 "${OUT}" ${shot} RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "kit_run: ${OUT} not written")
  endif()
  if(DEFINED COMPARE)
    if(NOT DEFINED SAME)
      message(FATAL_ERROR "kit_run: COMPARE needs SAME")
    endif()
    execute_process(COMMAND "${SAME}" "${OUT}" "${COMPARE}" RESULT_VARIABLE rc OUTPUT_VARIABLE said ERROR_VARIABLE said)
    if(NOT rc EQUAL 0)
      message(FATAL_ERROR "kit_run: ${COMPARE} is not the frame the game shows now (${OUT}): ${said}"
                          "write it again with\n  cmake --build --preset default --target readme_picture")
    endif()
  endif()
else()
  message(FATAL_ERROR "kit_run: MODE is record or picture, not ${MODE}")
endif()
