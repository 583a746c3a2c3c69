/* The port's pow, bound to the C library's first arm64 version of it: libpng,
 * linked in for FreeType, calls pow, whose current version dates from C
 * library 2.29, while the rest of the port asks for nothing past 2.17. Both
 * versions compute the same results; the newer one only reports errors
 * without the old error-handling modes. The port links with --wrap=pow, so
 * every call of pow comes here. */
double crawlway_pow_2_17(double x, double y);
__asm__(".symver crawlway_pow_2_17, pow@GLIBC_2.17");

double __wrap_pow(double x, double y)
{
    return crawlway_pow_2_17(x, y);
}
