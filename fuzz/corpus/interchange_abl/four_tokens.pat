; Meta tag Pattern 1
; Cutoff: 0.5 Resonance: 0.8 Volume: 0.75
C-3 1 0 1
D#3 1 1 0
C-3 0 0 0
G-2 1 0 0
A#4 1 1 1
; Meta tag Pattern 2
C-3 1 0 0
