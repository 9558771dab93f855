/* Links against the installed library; loading it is the JVM's business. */
int main(void) { return 0; }
