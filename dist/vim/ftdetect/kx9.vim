" KX9 assembly sources: *.kx9 in any case (the editor writes NONAME.KX9).
autocmd BufNewFile,BufRead *.[kK][xX]9 setfiletype kx9
