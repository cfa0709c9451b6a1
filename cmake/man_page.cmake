# Writes a man page from a program's own --help and --version, so that the
# text is written once: cmake -DPROGRAM=... -DNAME=... -DSUMMARY=...
# -DSUBCOMMANDS=a,b -DOUTPUT=... -DHELP2MAN=... -P man_page.cmake
# Each subcommand's --help becomes a section of its own.
set(include_file "${OUTPUT}.include")
file(WRITE "${include_file}" "")
string(REPLACE "," ";" SUBCOMMANDS "${SUBCOMMANDS}")
foreach(sub IN LISTS SUBCOMMANDS)
  execute_process(COMMAND "${PROGRAM}" ${sub} --help OUTPUT_VARIABLE text RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${PROGRAM} ${sub} --help failed")
  endif()
  string(TOUPPER "${sub}" upper)
  # A leading dot or quote would read as a roff request.
  string(REGEX REPLACE "\n([.'])" "\n\\\\&\\1" text "${text}")
  file(APPEND "${include_file}" "[COMMAND ${upper}]\n.nf\n${text}\n.fi\n\n")
endforeach()
set(include_option "")
if(SUBCOMMANDS)
  set(include_option "--include=${include_file}")
endif()
execute_process(COMMAND "${HELP2MAN}" --no-info --no-discard-stderr --section=1 "--name=${SUMMARY}"
                        ${include_option} "--output=${OUTPUT}" "${PROGRAM}"
                RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "help2man failed for ${PROGRAM}")
endif()
