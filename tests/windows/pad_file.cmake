# Pads FILE with zero bytes to LENGTH bytes; fails when it is longer already.
file(SIZE "${FILE}" size)
if(size GREATER LENGTH)
    message(FATAL_ERROR "${FILE} is ${size} bytes, more than ${LENGTH}")
endif()
execute_process(COMMAND truncate -s ${LENGTH} "${FILE}" COMMAND_ERROR_IS_FATAL ANY)
