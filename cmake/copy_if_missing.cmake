# Copies each file of SOURCE_DIR into DEST_DIR unless DEST_DIR already has one of that name.
file(GLOB _files RELATIVE "${SOURCE_DIR}" "${SOURCE_DIR}/*")
foreach(_name IN LISTS _files)
    if(NOT EXISTS "${DEST_DIR}/${_name}")
        file(COPY "${SOURCE_DIR}/${_name}" DESTINATION "${DEST_DIR}")
    endif()
endforeach()
