# A real X client for the demo and the end-to-end tests: a window with a text
# area that shows what is typed into it and reports, when asked on stdin,
# the text it holds and the clicks it received.
#
#   wish examples/typing-window.tcl [TITLE]
#
# stdout: "ready X Y WIDTH HEIGHT" (the text area's root position and size,
# in pixels) once the window is mapped and holds the keyboard focus.
# stdin:  "report" -> "text TEXT" (UTF-8, whatever the locale; a backslash,
#         line end or tab as \\, \n, \r, \t), one "click BUTTON X Y" per click
#         (X, Y in the text area's own pixels), then "end"; "clear" empties
#         the text area and forgets the clicks, then answers "cleared";
#         "quit" or EOF ends it.

set title [expr {$argc > 0 ? [lindex $argv 0] : "typed by _Glimwerk"}]
wm title . $title
wm geometry . +120+90
. configure -background #20242c -padx 16 -pady 16
label .caption -text $title -font {DejaVuSans 14} -foreground #c8d0dc -background #20242c
text .t -width 40 -height 4 -font {DejaVuSans 22} -wrap word -background #fdfdf8 \
    -foreground #101418 -insertbackground #c0392b -insertwidth 3 -relief flat -padx 10 -pady 10
pack .caption -anchor w -pady {0 8}
pack .t

set clicks {}
bind .t <ButtonPress> {lappend clicks "click %b %x %y"}

proc command {} {
    if {[gets stdin line] < 0} {
        exit
    }
    switch -- $line {
        report {
            # update round-trips to the server, so every event it has sent
            # so far has been handled before the answer.
            update
            puts "text [string map {\\ \\\\ \n \\n \r \\r \t \\t} [.t get 1.0 {end - 1 chars}]]"
            foreach click $::clicks {puts $click}
            puts end
            flush stdout
        }
        clear {
            update
            .t delete 1.0 end
            set ::clicks {}
            puts cleared
            flush stdout
        }
        quit {exit}
    }
}

tkwait visibility .t
focus -force .t
update
fconfigure stdin -buffering line
fconfigure stdout -encoding utf-8
fileevent stdin readable command
puts "ready [winfo rootx .t] [winfo rooty .t] [winfo width .t] [winfo height .t]"
flush stdout
