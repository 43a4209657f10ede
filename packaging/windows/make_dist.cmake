# Run by the target `dist` (cmake/windows_dist.cmake): installs the build into a folder of its
# own, strips its programs and DLLs, zips the folder and builds the installer from it.
set(folder_name "Multiplayer Doodahrix")
set(program_dir "${STAGE_DIR}/${folder_name}")
file(REMOVE_RECURSE "${STAGE_DIR}")
execute_process(COMMAND ${CMAKE_COMMAND} --install "${BUILD_DIR}" --prefix "${program_dir}"
    OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)

file(GLOB_RECURSE binaries "${program_dir}/*.exe" "${program_dir}/*.dll")
foreach(binary IN LISTS binaries)
    execute_process(COMMAND ${STRIP} --strip-unneeded "${binary}" COMMAND_ERROR_IS_FATAL ANY)
endforeach()

get_filename_component(dist_dir "${ZIP_FILE}" DIRECTORY)
file(MAKE_DIRECTORY "${dist_dir}")
file(REMOVE "${ZIP_FILE}" "${SETUP_FILE}")
execute_process(COMMAND ${ZIP} -q -9 -r -X "${ZIP_FILE}" "${folder_name}"
    WORKING_DIRECTORY "${STAGE_DIR}" COMMAND_ERROR_IS_FATAL ANY)

# The uninstaller removes exactly what the installer put there, the player's files excepted.
file(GLOB_RECURSE installed RELATIVE "${program_dir}" "${program_dir}/*")
list(REMOVE_ITEM installed settings.ini ips.txt)
list(SORT installed)
set(removals "")
set(folders "")
foreach(file IN LISTS installed)
    string(REPLACE "/" "\\" windows_file "${file}")
    string(APPEND removals "Delete \"$INSTDIR\\${windows_file}\"\n")
    get_filename_component(folder "${file}" DIRECTORY)
    if(folder)
        list(APPEND folders "${folder}")
    endif()
endforeach()
list(REMOVE_DUPLICATES folders)
foreach(folder IN LISTS folders)
    string(REPLACE "/" "\\" folder "${folder}")
    string(APPEND removals "RMDir \"$INSTDIR\\${folder}\"\n")
endforeach()
file(WRITE "${STAGE_DIR}/uninstall_files.nsh" "${removals}")

execute_process(COMMAND ${MAKENSIS} -V2 -NOCD
    "-DPROGRAM_DIR=${program_dir}"
    "-DUNINSTALL_LIST=${STAGE_DIR}/uninstall_files.nsh"
    "-DICON=${ICON}"
    "-DVERSION=${VERSION}"
    "-DOUTFILE=${SETUP_FILE}"
    "${NSIS_SCRIPT}"
    COMMAND_ERROR_IS_FATAL ANY)

foreach(file IN ITEMS "${ZIP_FILE}" "${SETUP_FILE}")
    file(SIZE "${file}" size)
    math(EXPR kib "(${size} + 1023) / 1024")
    message(STATUS "${file}: ${kib} KiB")
endforeach()
