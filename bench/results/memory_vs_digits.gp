# memory_vs_digits.png from memory_vs_digits.dat (bench/run.sh): each column under the name in the data's header
set terminal pngcairo size 900,560 font ',10'
set output 'memory_vs_digits.png'
set logscale xy; set grid; set key outside right top
set xrange [7692:1703910]
set xlabel 'decimal digits'; set ylabel 'peak memory (MiB, largest resident set)'
set title 'Pi to a file, one thread: peak memory (bench/run.sh, Intel(R) Xeon(R) Processor, 2 cores, 2026-12-13)' noenhanced
plot 'memory_vs_digits.dat' using 1:2 with linespoints lw 3 lc rgb 'black' title 'drmpi' noenhanced, \
     'memory_vs_digits.dat' using 1:3 with linespoints lw 2 dt 2 lc rgb 'gray30' title 'drmpi-native' noenhanced, \
     'memory_vs_digits.dat' using 1:4 with linespoints lw 2 dt 3 lc rgb 'gray50' title 'drmpi-avx2' noenhanced, \
     'memory_vs_digits.dat' using 1:5 with linespoints lw 1.5 lc rgb 'dark-green' title 'gmp_chudnovsky' noenhanced, \
     'memory_vs_digits.dat' using 1:6 with linespoints lw 1.5 lc rgb 'blue' title 'mpfr_pi' noenhanced, \
     'memory_vs_digits.dat' using 1:7 with linespoints lw 1.5 lc rgb 'dark-orange' title 'cln_pi' noenhanced, \
     'memory_vs_digits.dat' using 1:8 with linespoints lw 1.5 lc rgb 'red' title 'arb_pi' noenhanced, \
     'memory_vs_digits.dat' using 1:9 with linespoints lw 1.5 lc rgb 'dark-violet' title 'flint3_pi' noenhanced
