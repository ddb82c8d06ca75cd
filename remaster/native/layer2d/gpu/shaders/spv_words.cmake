# cmake -DIN=<module.spv> -DOUT=<file.inc> -P spv_words.cmake: the module's
# 32-bit words as a braced C list, as the GPU base's embedded shaders are.
file(READ ${IN} hex HEX)
string(REGEX REPLACE "([0-9a-f][0-9a-f])([0-9a-f][0-9a-f])([0-9a-f][0-9a-f])([0-9a-f][0-9a-f])" "0x\\4\\3\\2\\1u,\n" words "${hex}")
file(WRITE ${OUT} "{\n${words}}\n")
