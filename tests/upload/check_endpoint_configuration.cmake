# Runs the configure-time check of the endpoint and credentials on the given values:
#   cmake -DURL=... -DUSER=... -DPASSWORD=... -DOUT=file -P check_endpoint_configuration.cmake
cmake_minimum_required(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/../../cmake/ScrambleCredentials.cmake)
vaultlift_write_endpoint_source("${OUT}" "${URL}" "${USER}" "${PASSWORD}")
