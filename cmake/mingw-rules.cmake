# Naming rules of the Windows build, applied after CMake's platform rules:
# DLLs and their import libraries without the "lib" prefix (vcfilter.dll,
# orvut.dll), as the framework names them.
set(CMAKE_SHARED_LIBRARY_PREFIX "")
set(CMAKE_SHARED_MODULE_PREFIX "")
set(CMAKE_IMPORT_LIBRARY_PREFIX "")
