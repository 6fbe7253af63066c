// main.cpp - Postlark entry point.
int main() { return 0; }
