# Writes the SHA-256 of IN, in hex and with a newline, into OUT:
#   cmake -DIN=<file> -DOUT=<file> -P sha256.cmake
file(SHA256 "${IN}" _hash)
file(WRITE "${OUT}" "${_hash}\n")
