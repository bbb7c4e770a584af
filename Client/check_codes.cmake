# The client verification values travel in the login and movement packets and
# must equal the server's; they are build settings, kept in one generated
# header rather than written into the code.
set(KAVREN_LOGIN_CHECK_CODE "412198625701569297340131453702912667141780743411422656627"
    CACHE STRING "Login check code sent in \"logination\" (57 decimal digits, same as the server)")
set(KAVREN_LOGIN_CLIENT_MARKER "2739972354866192"
    CACHE STRING "Client marker sent in \"logination\" (16 decimal digits, same as the server)")
set(KAVREN_CLIENT_CHECK_CODE "47120385"
    CACHE STRING "Client check code of \"verifclient\" and \"playermove\" (8 decimal digits, same as the server)")
if(NOT KAVREN_LOGIN_CHECK_CODE MATCHES "^[0-9]+$")
  message(FATAL_ERROR "KAVREN_LOGIN_CHECK_CODE must be 57 decimal digits")
endif()
string(LENGTH "${KAVREN_LOGIN_CHECK_CODE}" _len)
if(NOT _len EQUAL 57)
  message(FATAL_ERROR "KAVREN_LOGIN_CHECK_CODE must be 57 decimal digits")
endif()
if(NOT KAVREN_LOGIN_CLIENT_MARKER MATCHES "^[0-9]+$")
  message(FATAL_ERROR "KAVREN_LOGIN_CLIENT_MARKER must be 16 decimal digits")
endif()
string(LENGTH "${KAVREN_LOGIN_CLIENT_MARKER}" _len)
if(NOT _len EQUAL 16)
  message(FATAL_ERROR "KAVREN_LOGIN_CLIENT_MARKER must be 16 decimal digits")
endif()
if(NOT KAVREN_CLIENT_CHECK_CODE MATCHES "^[1-9][0-9][0-9][0-9][0-9][0-9][0-9][0-9]$")
  message(FATAL_ERROR "KAVREN_CLIENT_CHECK_CODE must be an 8-digit decimal number")
endif()
configure_file(${CMAKE_CURRENT_SOURCE_DIR}/protocol/check_codes.h.in
               ${CMAKE_CURRENT_BINARY_DIR}/generated/protocol/check_codes.h @ONLY)
