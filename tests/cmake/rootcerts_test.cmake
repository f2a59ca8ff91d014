# The CA certificate files a deployment's build takes in, through real configurations of the project:
# what the generated settings header then holds, the files refused with a clear message, and a
# changed file read again by the next build.
# Run as: cmake -DSOURCE=<checkout> -DWORK=<scratch folder> -DGENERATOR=<generator>
#               [-DTOOLCHAIN=<toolchain file> -DSDK=<Windows SDK>] -P rootcerts_test.cmake
cmake_minimum_required(VERSION 3.25)

# Each failed check is reported and the run goes on; any of them fails the script.
function(fail text)
  message(SEND_ERROR "${text}")
endfunction()

file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}")
set(_build "${WORK}/build")
set(_cross "")
if(TOOLCHAIN)
  set(_cross "-DCMAKE_TOOLCHAIN_FILE=${TOOLCHAIN}" "-DKORVAT_WINDOWS_SDK=${SDK}")
endif()

# Two certificates: the tests' throwaway CA and one made here.
file(READ "${SOURCE}/tests/platform/pg/unrelated-ca.pem" _first)
execute_process(
  COMMAND openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 1
          -subj "/CN=Korvat second test CA" -keyout "${WORK}/second.key" -out "${WORK}/second.pem"
  RESULT_VARIABLE _made OUTPUT_QUIET ERROR_QUIET)
if(NOT _made EQUAL 0)
  message(FATAL_ERROR "openssl could not make a certificate")
endif()
file(READ "${WORK}/second.pem" _second)
file(READ "${WORK}/second.key" _key)

# A bundle as deployments have them: Windows line ends, openssl's dump before a certificate,
# trailing blanks, and a private key given by mistake, which is not built in.
string(REPLACE "\n" " \r\n" _bundle "Certificate:\n    Data: ...\n${_first}${_key}${_second}")
file(WRITE "${WORK}/bundle.pem" "${_bundle}")
file(WRITE "${WORK}/one.pem" "${_second}")
file(WRITE "${WORK}/key-only.pem" "${_key}")
string(REGEX REPLACE "\n[^\n]*\n-----END CERTIFICATE-----\n$" "\n" _cut "${_first}")
file(WRITE "${WORK}/cut.pem" "${_cut}")
file(WRITE "${WORK}/letters.pem" "-----BEGIN CERTIFICATE-----\nMII\"B;tj\n-----END CERTIFICATE-----\n")

# Configures the project with the two variables; sets _result and _output.
function(configure_with directory company)
  execute_process(
    COMMAND ${CMAKE_COMMAND} -S "${SOURCE}" -B "${_build}" -G "${GENERATOR}" ${_cross}
            -DKORVAT_BUILD_TESTS=OFF -DKORVAT_BUILD_BENCH=OFF
            "-DKORVAT_DIRECTORY_ROOTCERT=${directory}" "-DKORVAT_COMPANY_ROOTCERT=${company}"
    RESULT_VARIABLE _r OUTPUT_VARIABLE _o ERROR_VARIABLE _o)
  set(_result "${_r}" PARENT_SCOPE)
  set(_output "${_o}" PARENT_SCOPE)
endfunction()

# The text a constant of the generated header stands for, its literal pieces joined.
function(built_in name out)
  file(READ "${_build}/generated/korvat_settings.h" _header)
  if(NOT _header MATCHES "${name} =([^;]*);")
    set(${out} "<no constant ${name}>" PARENT_SCOPE)
    return()
  endif()
  string(REGEX MATCHALL "\"[^\"]*\"" _pieces "${CMAKE_MATCH_1}")
  string(REPLACE "\"" "" _text "${_pieces}")
  string(REPLACE ";" "" _text "${_text}")
  string(REPLACE "\\n" "\n" _text "${_text}")
  set(${out} "${_text}" PARENT_SCOPE)
endfunction()

function(expect_built_in label directory company)
  if(NOT _result EQUAL 0)
    fail("${label}: the configuration failed:\n${_output}")
    return()
  endif()
  built_in(directoryRootCertificates _d)
  built_in(companyRootCertificates _c)
  if(NOT _d STREQUAL directory)
    fail("${label}: directoryRootCertificates is\n${_d}\nnot\n${directory}")
  endif()
  if(NOT _c STREQUAL company)
    fail("${label}: companyRootCertificates is\n${_c}\nnot\n${company}")
  endif()
endfunction()

configure_with("${WORK}/bundle.pem" "${WORK}/one.pem")
expect_built_in("a bundle and a single certificate" "${_first}${_second}" "${_second}")

configure_with("" "")
expect_built_in("neither set" "" "")

# Files refused, each with a message that names the variable and the file.
foreach(_case
    "missing.pem|the CA certificate file \"${WORK}/missing.pem\" does not exist"
    "key-only.pem|\"${WORK}/key-only.pem\" holds no certificate"
    "cut.pem|\"${WORK}/cut.pem\" holds 1 certificate(s), of which 0 are whole PEM blocks"
    "letters.pem|\"${WORK}/letters.pem\" holds 1 certificate(s), of which 0 are whole PEM blocks")
  string(REPLACE "|" ";" _case "${_case}")
  list(GET _case 0 _file)
  list(GET _case 1 _message)
  configure_with("" "${WORK}/${_file}")
  string(REGEX REPLACE "[ \n]+" " " _flat "${_output}")
  if(_result EQUAL 0)
    fail("${_file}: the configuration succeeded")
  elseif(NOT _flat MATCHES "CMake Error.*KORVAT_COMPANY_ROOTCERT: ")
    fail("${_file}: the error does not name the variable:\n${_output}")
  else()
    string(FIND "${_flat}" "${_message}" _at)
    if(_at EQUAL -1)
      fail("${_file}: the error does not say ${_message}:\n${_output}")
    endif()
  endif()
endforeach()

# A changed file is read again by the next build, without configuring by hand.
configure_with("" "${WORK}/one.pem")
expect_built_in("before the change" "" "${_second}")
file(WRITE "${WORK}/one.pem" "${_first}")
execute_process(COMMAND ${CMAKE_COMMAND} --build "${_build}" --target korvat_boundaries
                RESULT_VARIABLE _result OUTPUT_VARIABLE _output ERROR_VARIABLE _output)
expect_built_in("after the change and a build" "" "${_first}")
