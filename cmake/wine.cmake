# The Windows build's tests run on this Linux machine under Wine: ctest starts each test
# executable through wine, in a Wine prefix of the build's own, the Qt and MinGW DLLs on Wine's
# search path. Included by the top folder for a cross build for Windows with tests.

find_program(DOODAHRIX_WINE wine REQUIRED)
set(CMAKE_CROSSCOMPILING_EMULATOR ${DOODAHRIX_WINE})
set(DOODAHRIX_WINE_PREFIX ${CMAKE_BINARY_DIR}/wine-prefix)

# A path as the Windows side sees this machine's files: Wine's drive Z: is the root folder.
function(doodahrix_windows_path out path)
    string(REPLACE "/" "\\" path "${path}")
    set(${out} "Z:${path}" PARENT_SCOPE)
endfunction()

get_target_property(qt_core_dll Qt6::Core IMPORTED_LOCATION_RELEASE)
set(wine_search_path "")
foreach(dll IN ITEMS ${qt_core_dll} ${DOODAHRIX_MINGW_RUNTIME})
    get_filename_component(folder "${dll}" DIRECTORY)
    get_filename_component(folder "${folder}" ABSOLUTE)
    doodahrix_windows_path(folder "${folder}")
    list(APPEND wine_search_path "${folder}")
endforeach()
list(REMOVE_DUPLICATES wine_search_path)
list(JOIN wine_search_path "\\;" wine_search_path)

# The chat server and a game server for the tests under Wine, on the Linux side, at fixed
# loopback addresses of their own (each test suite runs in a network namespace of its own).
set(DOODAHRIX_LINUX_IRC_ADDRESS 127.0.0.90)
set(DOODAHRIX_LINUX_GAME_ADDRESS 127.0.0.91)

# What every test under Wine runs with; the session fixture starts Wine's own processes first.
set(DOODAHRIX_WINE_ENVIRONMENT
    "WINEPREFIX=${DOODAHRIX_WINE_PREFIX}"
    "WINEARCH=win64"
    "WINEDEBUG=-all"
    "WINEDLLOVERRIDES=mscoree,mshtml="
    "WINEPATH=${wine_search_path}"
    "DOODAHRIX_LINUX_IRC_SERVER=${DOODAHRIX_LINUX_IRC_ADDRESS}"
    "DOODAHRIX_LINUX_GAME_SERVER=${DOODAHRIX_LINUX_GAME_ADDRESS}")

add_test(NAME wine_session_start
    COMMAND bash ${PROJECT_SOURCE_DIR}/tests/windows/wine_session.sh start
        ${DOODAHRIX_WINE_PREFIX})
add_test(NAME wine_session_stop
    COMMAND bash ${PROJECT_SOURCE_DIR}/tests/windows/wine_session.sh stop
        ${DOODAHRIX_WINE_PREFIX})
set_tests_properties(wine_session_start PROPERTIES FIXTURES_SETUP wine LABELS windows)
set_tests_properties(wine_session_stop PROPERTIES FIXTURES_CLEANUP wine LABELS windows)

set(linux_servers ${PROJECT_SOURCE_DIR}/tests/windows/linux_servers.py)
set(linux_servers_state ${CMAKE_BINARY_DIR}/linux-servers)
add_test(NAME linux_servers_start
    COMMAND python3 ${linux_servers} start ${linux_servers_state}
        --irc ${DOODAHRIX_LINUX_IRC_ADDRESS}
        --game "${DOODAHRIX_LINUX_GAME_ADDRESS}=Linux Skies")
add_test(NAME linux_servers_stop COMMAND python3 ${linux_servers} stop ${linux_servers_state})
set_tests_properties(linux_servers_start PROPERTIES FIXTURES_SETUP linux_servers LABELS windows)
set_tests_properties(linux_servers_stop PROPERTIES FIXTURES_CLEANUP linux_servers LABELS windows)
