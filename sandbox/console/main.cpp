// quorbex-sandbox: a listen server in a terminal.
int main() { return 0; }
