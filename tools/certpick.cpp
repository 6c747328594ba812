// PLACEHOLDER: the inspector.
int main() { return 0; }
