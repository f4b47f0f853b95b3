; Meta tag
0 0 1 0 1 1
3 1 0 1 0 1
7 0 0 0 0 0
-12 1 1 1 1 1
; Waveform: 1 Decay: 0.2 Distort: 0.9
