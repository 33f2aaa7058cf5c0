# Writes the man page of one program from its --help and --version with help2man, run as
#   cmake -DHELP2MAN=... -DPROGRAM=... -DDESCRIPTION=... -DINCLUDE=... -DOUTPUT=... -P man_page.cmake
# The program's --help is the page: "Usage:" lines make the SYNOPSIS, the option lines
# OPTIONS, and each paragraph heading ("Exit status:", "Report lines:", "Environment:",
# "Files:", "Examples:") a section of its own, so the page says everything the program says
# and nothing is written twice. INCLUDE, a help2man include file, adds what only a page has
# (SEE ALSO). A program whose --help lists commands ("commands:" and then two-space-indented
# lines) gets a COMMANDS section with each command's own --help, one paragraph each, in
# place of that list.

set(include_file "${OUTPUT}.include")
set(include_options "")
if(INCLUDE)
  list(APPEND include_options "--include=${INCLUDE}")
endif()
execute_process(COMMAND "${PROGRAM}" --help OUTPUT_VARIABLE help RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${PROGRAM} --help failed")
endif()

string(FIND "${help}" "\ncommands:\n" at)
if(at GREATER -1)
  string(SUBSTRING "${help}" ${at} -1 listed)
  string(FIND "${listed}" "\n\n" list_end)
  string(SUBSTRING "${listed}" 0 ${list_end} listed)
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
    string(REGEX REPLACE "^Usage: [^ ]+ " "" usage "${usage}")
    string(REGEX REPLACE "\n([.'])" "\n\\\\&\\1" usage "${usage}")
    string(APPEND section ".TP\n.B ${name}\n.nf\n${usage}.fi\n")
  endforeach()
  file(WRITE "${include_file}" "${section}")
  list(APPEND include_options "--include=${include_file}")
endif()

# The texts are UTF-8 (Russian report lines among them): help2man must read them as such.
execute_process(
  COMMAND "${HELP2MAN}" --no-info --section=1 --locale=C.UTF-8 "--name=${DESCRIPTION}" ${include_options}
          "--output=${OUTPUT}" "${PROGRAM}"
  RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "help2man failed for ${PROGRAM}")
endif()

# help2man makes a subsection of a heading it does not know; every heading of --help is a
# section of the page. The list of commands gives way to the COMMANDS section.
file(READ "${OUTPUT}" page)
string(FIND "${page}" ".SS \"commands:\"\n" from)
if(from GREATER -1)
  string(SUBSTRING "${page}" ${from} -1 rest)
  string(REGEX MATCH "^[^\n]*\n(([^.][^\n]*|\\.[^S][^\n]*)?\n)*" block "${rest}")
  string(REPLACE "${block}" "" page "${page}")
endif()
string(REGEX MATCHALL "\\.SS \"[^\"\n]+:\"" headings "${page}")
foreach(heading IN LISTS headings)
  string(REGEX REPLACE "^\\.SS \"(.*):\"$" "\\1" title "${heading}")
  string(TOUPPER "${title}" title)
  string(REPLACE "${heading}" ".SH \"${title}\"" page "${page}")
endforeach()
file(WRITE "${OUTPUT}" "${page}")
