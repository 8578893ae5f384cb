// Found first on the include path of the widget-free libraries, so that any Qt Gui or Qt
// Widgets header there stops the build.
#error "This library uses Qt Core only: windows, widgets and painting belong to the GUI libraries."
