# The host's commands (local PDF store, external links, Word add-in installer) and the Linux platform
# backend, for src/CMakeLists.txt to include. Needs VMR_GENERATED_DIR and the VMR_* build settings
# (cmake/BuildSettings.cmake).
#
# Sets:
#   VMR_COMMAND_SOURCES       the commands, with the embedded Word add-in manifest
#   VMR_PLATFORM_SOURCES      the Linux backend without GTK
#   VMR_PLATFORM_GTK_SOURCES  the folder picker (needs gtk+-3.0)
#   VMR_COMMAND_TEST_SOURCES  GoogleTest tests of all of the above; every LinuxPlatform user, tests
#                             included, links VMR_PLATFORM_GTK_SOURCES as well
#   VMR_COMMAND_TEST_LIBRARIES  what the tests link besides the sources above (libxml2)
#   VMR_WORD_ADDIN_MANIFEST   the rendered manifest, for whoever serves or packages it

set(VMR_COMMANDS_DIR "${CMAKE_SOURCE_DIR}/src/lib/commands")
set(VMR_PLATFORM_LINUX_DIR "${CMAKE_SOURCE_DIR}/src/lib/platform/linux")

# --- The Word add-in manifest ----------------------------------------------------------------------
# The two settings end up inside XML text and attributes, so they must not carry markup; the id is
# also a file name in Word's side-load folder.
string(REPEAT "[0-9a-f]" 4 _vmr_hex4)
set(_vmr_guid "^${_vmr_hex4}${_vmr_hex4}-${_vmr_hex4}-${_vmr_hex4}-${_vmr_hex4}-${_vmr_hex4}${_vmr_hex4}${_vmr_hex4}$")
if(NOT VMR_WORD_ADDIN_ID MATCHES "${_vmr_guid}")
  message(FATAL_ERROR "wordAddinId must be a lower-case GUID (8-4-4-4-12 hexadecimal), got '${VMR_WORD_ADDIN_ID}'")
endif()
if(NOT VMR_SERVICE_ORIGIN MATCHES "^https?://[][A-Za-z0-9.:-]+$")
  message(FATAL_ERROR "serviceOrigin must be a bare origin (scheme://host[:port]), got '${VMR_SERVICE_ORIGIN}'")
endif()

set(VMR_WORD_ADDIN_MANIFEST "${VMR_GENERATED_DIR}/vellumora-word-addin.xml")
configure_file("${CMAKE_SOURCE_DIR}/src/resources/vellumora-word-addin.xml.in" "${VMR_WORD_ADDIN_MANIFEST}"
               @ONLY NEWLINE_STYLE UNIX)

# Embed the rendered bytes as an array (exact bytes, no escaping rules to get wrong).
file(READ "${VMR_WORD_ADDIN_MANIFEST}" _vmr_manifest_hex HEX)
string(LENGTH "${_vmr_manifest_hex}" _vmr_hex_length)
set(_vmr_manifest_lines "")
set(_vmr_offset 0)
while(_vmr_offset LESS _vmr_hex_length)
  string(SUBSTRING "${_vmr_manifest_hex}" ${_vmr_offset} 32 _vmr_chunk)
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1, " _vmr_chunk "${_vmr_chunk}")
  string(STRIP "${_vmr_chunk}" _vmr_chunk)
  string(APPEND _vmr_manifest_lines "    ${_vmr_chunk}\n")
  math(EXPR _vmr_offset "${_vmr_offset} + 32")
endwhile()
set(VMR_WORD_ADDIN_MANIFEST_HEADER "${VMR_GENERATED_DIR}/word_addin_manifest.h")
file(WRITE "${VMR_WORD_ADDIN_MANIFEST_HEADER}.tmp"
     "// Generated from src/resources/vellumora-word-addin.xml.in and config/build-settings.json; edit those.\n"
     "#pragma once\n\n"
     "namespace vmr::word_addin::generated {\n\n"
     "inline constexpr unsigned char kManifestBytes[] = {\n"
     "${_vmr_manifest_lines}"
     "};\n\n"
     "}  // namespace vmr::word_addin::generated\n")
# Copying only when the bytes changed keeps an unchanged manifest from rebuilding anything.
configure_file("${VMR_WORD_ADDIN_MANIFEST_HEADER}.tmp" "${VMR_WORD_ADDIN_MANIFEST_HEADER}" COPYONLY)

# --- Sources ---------------------------------------------------------------------------------------
set(VMR_COMMAND_SOURCES
    "${VMR_COMMANDS_DIR}/common/file_io.cpp"
    "${VMR_COMMANDS_DIR}/pdf_store/pdf_store.cpp"
    "${VMR_COMMANDS_DIR}/pdf_store/unicode_text.cpp"
    "${VMR_COMMANDS_DIR}/external_links/external_links.cpp"
    "${VMR_COMMANDS_DIR}/word_addin/word_addin.cpp"
    "${VMR_WORD_ADDIN_MANIFEST_HEADER}")

set(VMR_PLATFORM_SOURCES
    "${VMR_PLATFORM_LINUX_DIR}/linux_platform.cpp"
    "${VMR_PLATFORM_LINUX_DIR}/process.cpp")

set(VMR_PLATFORM_GTK_SOURCES "${VMR_PLATFORM_LINUX_DIR}/linux_folder_picker.cpp")

set(VMR_COMMAND_TEST_SOURCES
    "${VMR_COMMANDS_DIR}/pdf_store/pdf_store_test.cpp"
    "${VMR_COMMANDS_DIR}/external_links/external_links_test.cpp"
    "${VMR_COMMANDS_DIR}/word_addin/word_addin_test.cpp"
    "${VMR_PLATFORM_LINUX_DIR}/linux_platform_test.cpp")

pkg_check_modules(VMR_LIBXML2 REQUIRED IMPORTED_TARGET GLOBAL libxml-2.0)
set(VMR_COMMAND_TEST_LIBRARIES PkgConfig::VMR_LIBXML2)
