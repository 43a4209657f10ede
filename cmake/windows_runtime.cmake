# What doodahrix.exe needs in its own folder on Windows, where no Qt or MinGW runtime is installed:
# the Qt DLLs it links, the plugins Qt loads at run time (the desktop, the native look, the GIF
# banner and ICO icons, TLS through Schannel) and the MinGW runtime. Included by src/ for WIN32.

set(doodahrix_qt_dlls Core Gui Widgets Network)
foreach(module IN LISTS doodahrix_qt_dlls)
    install(FILES $<TARGET_FILE:Qt6::${module}> DESTINATION ${DOODAHRIX_INSTALL_DIR})
endforeach()

# Each plugin in the folder Qt looks in beside the program.
set(doodahrix_qt_plugins
    platforms QWindowsIntegrationPlugin
    styles QWindowsVistaStylePlugin
    imageformats QGifPlugin
    imageformats QICOPlugin
    tls QSchannelBackendPlugin)
while(doodahrix_qt_plugins)
    list(POP_FRONT doodahrix_qt_plugins folder plugin)
    install(FILES $<TARGET_FILE:Qt6::${plugin}> DESTINATION ${DOODAHRIX_INSTALL_DIR}/${folder})
endwhile()

# The compiler knows where its own runtime lies.
foreach(dll libstdc++-6.dll libgcc_s_seh-1.dll libwinpthread-1.dll)
    execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=${dll}
        OUTPUT_VARIABLE dll_path OUTPUT_STRIP_TRAILING_WHITESPACE)
    if(NOT IS_ABSOLUTE "${dll_path}" OR NOT EXISTS "${dll_path}")
        message(FATAL_ERROR "The MinGW runtime ${dll} was not found (${CMAKE_CXX_COMPILER})")
    endif()
    list(APPEND DOODAHRIX_MINGW_RUNTIME "${dll_path}")
    install(FILES "${dll_path}" DESTINATION ${DOODAHRIX_INSTALL_DIR})
endforeach()
