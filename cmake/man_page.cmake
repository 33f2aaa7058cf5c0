# Writes the man page of one program from its --help and --version with help2man, run as
#   cmake -DHELP2MAN=... -DPROGRAM=... -DNAME=... -DDESCRIPTION=... -DOUTPUT=... -P man_page.cmake
# A program whose --help lists commands ("commands:" and then two-space-indented lines)
# gets a COMMANDS section with each command's own --help, so the page says everything the
# program says and nothing is written twice.

set(include_file "${OUTPUT}.include")
set(include_option "")
execute_process(COMMAND "${PROGRAM}" --help OUTPUT_VARIABLE help RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${PROGRAM} --help failed")
endif()

string(FIND "${help}" "\ncommands:\n" at)
if(at GREATER -1)
  string(SUBSTRING "${help}" ${at} -1 listed)
  string(REGEX MATCHALL "\n  [a-z]+" names "${listed}")
  set(section "[COMMANDS]\n")
  foreach(name IN LISTS names)
    string(STRIP "${name}" name)
    execute_process(COMMAND "${PROGRAM}" ${name} --help OUTPUT_VARIABLE usage RESULT_VARIABLE status)
    if(NOT status EQUAL 0)
      message(FATAL_ERROR "${PROGRAM} ${name} --help failed")
    endif()
    # Preformatted roff: backslashes escaped, and a line may not start with a control character.
    string(REPLACE "\\" "\\e" usage "${usage}")
    string(REGEX REPLACE "^usage: [^ ]+ " "" usage "${usage}")
    string(REGEX REPLACE "\n([.'])" "\n\\\\&\\1" usage "${usage}")
    string(APPEND section ".TP\n.B ${name}\n.nf\n${usage}.fi\n")
  endforeach()
  file(WRITE "${include_file}" "${section}")
  set(include_option "--include=${include_file}")
endif()

execute_process(
  COMMAND "${HELP2MAN}" --no-info --section=1 "--name=${DESCRIPTION}" ${include_option}
          "--output=${OUTPUT}" "${PROGRAM}"
  RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "help2man failed for ${PROGRAM}")
endif()
