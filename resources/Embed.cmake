# cmake -DINPUT=file -DOUTPUT=file.cpp -DSYMBOL=name -P Embed.cmake
# Writes the bytes of INPUT as a C++ array, so pictures live inside the program.
file(READ "${INPUT}" hex HEX)
string(LENGTH "${hex}" length)
math(EXPR size "${length} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
string(REGEX REPLACE "(0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,)" "\\1\n  " bytes "${bytes}")
file(WRITE "${OUTPUT}"
  "// Generated from ${INPUT}; do not edit.\n"
  "#include \"resources/Resources.h\"\n\n"
  "namespace ostrel::resources {\n"
  "static const unsigned char Data[] = {\n  ${bytes}\n};\n"
  "const TResource ${SYMBOL}{Data, ${size}};\n"
  "} // namespace ostrel::resources\n")
