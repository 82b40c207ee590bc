// Links every object of tolvaro_base without Qt Widgets: a widget call there fails this link.
int main() { return 0; }
