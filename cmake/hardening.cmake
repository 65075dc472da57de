# The distribution's hardening for every program and library of the build: the client renders remote content, so
# its memory faults must be as hard to exploit as those of the distribution's own desktop programs. A fuzz build
# leaves it out: its sanitizers do the checking there, and fortified functions would hide faults from them.
include(CheckCXXCompilerFlag)
include(CheckPIESupported)

# Position-independent code, and executables linked as PIE, so the program is placed at a random address.
set(CMAKE_POSITION_INDEPENDENT_CODE ON)
check_pie_supported(LANGUAGES C CXX)

# Checked copies of the C library's buffer functions; they need an optimising build, so not in Debug. A level
# the compiler sets by itself is replaced, as it would clash with ours.
add_compile_options(-U_FORTIFY_SOURCE $<$<NOT:$<CONFIG:Debug>>:-D_FORTIFY_SOURCE=2>)

# Canaries in every function with arrays or addresses of locals; a probe of each page when the stack grows, so it
# cannot jump over the guard page; and the instructions of control-flow enforcement (x86).
foreach(flag -fstack-protector-strong -fstack-clash-protection -fcf-protection)
  string(MAKE_C_IDENTIFIER "VANDRELITH_HAS${flag}" result)
  string(TOUPPER "${result}" result)
  check_cxx_compiler_flag(${flag} ${result})
  if(${result})
    add_compile_options(${flag})
  endif()
endforeach()

# Relocations read-only after start-up, and every symbol bound at start-up, so none of the tables it jumps through
# stays writable.
add_link_options(LINKER:-z,relro LINKER:-z,now)

# The linker marks a program as built for control-flow enforcement only when every object it links carries the
# mark. Debian 12's C start-up files carry none, since its C library is built without the enforcement (and so
# never turns it on, whatever a program's mark says); the program's own code is compiled for it (above), and the
# mark says so.
if(VANDRELITH_HAS_FCF_PROTECTION AND CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64|i[3-6]86)$")
  add_link_options(LINKER:-z,ibt LINKER:-z,shstk)
endif()
