# Warnings for every target of the tree. They are errors only with
# VORNIMP_WERROR, which the presets (and so CI) turn on; a plain build (a
# packager's, with another compiler version) warns but builds.
option(VORNIMP_WERROR "Treat compiler warnings (and javac lint warnings) as errors" OFF)

function(vornimp_warnings target)
  if(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
    target_compile_options(${target} PRIVATE -Wall -Wextra -Wshadow -Wcast-qual
      $<$<COMPILE_LANGUAGE:CXX>:-Wnon-virtual-dtor>)
    if(VORNIMP_WERROR)
      target_compile_options(${target} PRIVATE -Werror)
    endif()
  elseif(MSVC)
    target_compile_options(${target} PRIVATE /W4)
    if(VORNIMP_WERROR)
      target_compile_options(${target} PRIVATE /WX)
    endif()
  endif()
endfunction()
