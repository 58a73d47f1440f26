# cmake -DIN=FILE -DOUT=FILE.cpp -DNAME=SYMBOL -P EmbedText.cmake
# Writes a C++ source that defines `const char* const SYMBOL` as the text of
# FILE, for data tables built into the program.
file(READ "${IN}" text)
file(WRITE "${OUT}" "// Generated from ${IN}; do not edit.\n"
                    "extern const char* const ${NAME};\n"
                    "const char* const ${NAME} = R\"veltrum_embedded(${text})veltrum_embedded\";\n")
