# Writes OUTPUT, a header with the build date for the Windows version record, in the forms it
# needs: QUORBEX_BUILD_DATE "20261225" and QUORBEX_BUILD_DATE_NUMBERS 2026,12,25,0. The date is
# the one the compiler gives __DATE__: from SOURCE_DATE_EPOCH in UTC when that is set, else
# today in local time. Run at every build (cmake -DOUTPUT=FILE -P build_date.cmake); the file
# is rewritten only when the date has changed, so an unchanged date rebuilds nothing.
if(DEFINED ENV{SOURCE_DATE_EPOCH})
  set(utc UTC)
endif()
string(TIMESTAMP ymd "%Y%m%d" ${utc})
string(TIMESTAMP year "%Y" ${utc})
string(TIMESTAMP month "%m" ${utc})
string(TIMESTAMP day "%d" ${utc})
math(EXPR month "${month}")  # without a leading zero, as a number of the record
math(EXPR day "${day}")
set(text "// Made by cmake/build_date.cmake at build time.
#define QUORBEX_BUILD_DATE \"${ymd}\"
#define QUORBEX_BUILD_DATE_NUMBERS ${year},${month},${day},0
")
if(EXISTS "${OUTPUT}")
  file(READ "${OUTPUT}" old)
endif()
if(NOT old STREQUAL text)
  file(WRITE "${OUTPUT}" "${text}")
endif()
