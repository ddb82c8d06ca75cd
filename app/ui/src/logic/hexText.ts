// Numbers as the pages print them in hexadecimal.

/** Upper-case hexadecimal of the number's low 32 bits (negative values as their two's complement), padded with zeros to `width`. */
export const hex = (n: number, width = 0) => (n >>> 0).toString(16).toUpperCase().padStart(width, "0");
