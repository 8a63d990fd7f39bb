# tavik_delay_import(TARGET DLL DEF): what TARGET calls of DLL (the functions
# DEF lists) is bound on first use rather than when the program starts. The
# loader looks for a program's imports beside it first; bound later, after the
# program has restricted the search to the system folder, a library of that
# name left beside Tavik.exe is never loaded.
function(tavik_delay_import target dll def)
    if(MSVC)
        string(REGEX REPLACE "\\.dll$" ".lib" import_lib ${dll})
        target_link_libraries(${target} PUBLIC ${import_lib} delayimp)
        target_link_options(${target} INTERFACE /DELAYLOAD:${dll})
        return()
    endif()
    string(REGEX REPLACE "\\.dll$" "" name ${dll})
    set(lib ${CMAKE_CURRENT_BINARY_DIR}/lib${name}-delayed.a)
    add_custom_command(OUTPUT ${lib}
        COMMAND ${CMAKE_DLLTOOL} --input-def ${def} --dllname ${dll} --output-delaylib ${lib}
        DEPENDS ${def}
        COMMENT "Delay-import library for ${dll}")
    add_custom_target(${target}_delayed_${name} DEPENDS ${lib})
    add_dependencies(${target} ${target}_delayed_${name})
    target_link_libraries(${target} PUBLIC ${lib})
endfunction()
