# hm_library(NAME [SOURCES file...] PUBLIC_HEADERS header... [PUBLIC_LIBS lib...]
#            [PRIVATE_LIBS lib...])
#
# One static library per folder of src/ (an interface library when it has no sources).
# Headers are included by their path under src/ ("capture/wavein/wavein.h"), but no target
# sees src/ itself: a library's own files see all of its folder's headers, and what links
# it sees only the headers named PUBLIC_HEADERS, each through a link in the build tree. So
# a private header cannot be reached from another folder, and a header of a library that
# is not linked cannot be included at all. Tests reach private headers through
# hm_private_headers().
function(hm_library name)
    cmake_parse_arguments(ARG "" "" "SOURCES;PUBLIC_HEADERS;PUBLIC_LIBS;PRIVATE_LIBS" ${ARGN})
    file(RELATIVE_PATH folder ${CMAKE_SOURCE_DIR}/src ${CMAKE_CURRENT_SOURCE_DIR})
    set(public ${CMAKE_BINARY_DIR}/headers/public/${name})
    set(private ${CMAKE_BINARY_DIR}/headers/private/${name})
    file(REMOVE_RECURSE ${public} ${private})
    file(MAKE_DIRECTORY ${public}/${folder} ${private}/${folder})
    file(GLOB own RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} CONFIGURE_DEPENDS
         ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
    foreach(header IN LISTS own)
        file(CREATE_LINK ${CMAKE_CURRENT_SOURCE_DIR}/${header} ${private}/${folder}/${header}
             SYMBOLIC)
    endforeach()
    foreach(header IN LISTS ARG_PUBLIC_HEADERS)
        if(NOT EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${header})
            message(FATAL_ERROR "${name}: no public header ${header}")
        endif()
        file(CREATE_LINK ${CMAKE_CURRENT_SOURCE_DIR}/${header} ${public}/${folder}/${header}
             SYMBOLIC)
    endforeach()

    if(ARG_SOURCES)
        add_library(${name} STATIC ${ARG_SOURCES})
        target_include_directories(${name} PRIVATE ${private} PUBLIC ${public})
        target_link_libraries(${name} PUBLIC ${ARG_PUBLIC_LIBS} PRIVATE ${ARG_PRIVATE_LIBS})
    else()
        add_library(${name} INTERFACE)
        target_include_directories(${name} INTERFACE ${public})
        target_link_libraries(${name} INTERFACE ${ARG_PUBLIC_LIBS})
    endif()
    set_target_properties(${name} PROPERTIES HM_PRIVATE_HEADERS ${private})
endfunction()

# hm_private_headers(TARGET lib...): lets a test or tool include the private headers of
# the libraries, which it must link as well.
function(hm_private_headers target)
    foreach(lib IN LISTS ARGN)
        target_include_directories(${target} PRIVATE $<TARGET_PROPERTY:${lib},HM_PRIVATE_HEADERS>)
    endforeach()
endfunction()
