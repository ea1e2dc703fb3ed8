# The warnings every target of this project is built with. They are set here,
# for the whole tree, so that a folder's CMakeLists.txt need not repeat them.
# Third-party headers (Qt, simdjson, cpp-httplib, GoogleTest) come through
# imported targets, whose include folders are SYSTEM: their warnings stay out.
#
# MRV_WERROR (the test preset) makes any warning in our code stop the build.
# A known compiler false positive is silenced at the narrowest place with
# `#pragma GCC diagnostic`, naming the compiler's bug.
option(MRV_WERROR "Treat warnings in the project's own code as errors" OFF)
add_compile_options(-Wall -Wextra)
if(MRV_WERROR)
  add_compile_options(-Werror)
endif()
