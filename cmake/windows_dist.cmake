# The two downloads for Windows players, made by the target `dist`: a zip to unpack and run, and a
# per-user installer (NSIS). Both hold the installed folder, stripped. Included by the top folder
# for WIN32.
find_program(DOODAHRIX_MAKENSIS makensis REQUIRED)
find_program(DOODAHRIX_ZIP zip REQUIRED)
set(DOODAHRIX_DIST_DIR ${CMAKE_BINARY_DIR}/dist CACHE PATH
    "Folder that receives the zip and the installer")
set(dist_name multiplayer-doodahrix-${PROJECT_VERSION}-windows-x64)
set(DOODAHRIX_DIST_ZIP ${DOODAHRIX_DIST_DIR}/${dist_name}.zip)
set(DOODAHRIX_DIST_SETUP ${DOODAHRIX_DIST_DIR}/multiplayer-doodahrix-${PROJECT_VERSION}-setup.exe)
add_custom_target(dist
    COMMAND ${CMAKE_COMMAND}
        -DBUILD_DIR=${CMAKE_BINARY_DIR}
        -DSTAGE_DIR=${CMAKE_BINARY_DIR}/dist-stage
        -DSTRIP=${CMAKE_STRIP}
        -DZIP=${DOODAHRIX_ZIP}
        -DMAKENSIS=${DOODAHRIX_MAKENSIS}
        -DNSIS_SCRIPT=${PROJECT_SOURCE_DIR}/packaging/windows/installer.nsi
        -DICON=${PROJECT_SOURCE_DIR}/assets/icon.ico
        -DVERSION=${PROJECT_VERSION}
        -DZIP_FILE=${DOODAHRIX_DIST_ZIP}
        -DSETUP_FILE=${DOODAHRIX_DIST_SETUP}
        -P ${PROJECT_SOURCE_DIR}/packaging/windows/make_dist.cmake
    DEPENDS doodahrix
    USES_TERMINAL
    VERBATIM)
