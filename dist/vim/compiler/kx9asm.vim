" Vim compiler file
" Compiler:	kx9asm, the KX9 assembler (:compiler kx9asm, then :make)

if exists("current_compiler")
  finish
endif
let current_compiler = "kx9asm"

if exists(":CompilerSet") != 2
  command -nargs=* CompilerSet setlocal <args>
endif

let s:cpo_save = &cpo
set cpo&vim

" The object file goes beside the source, as the editor's Alt-A puts it.
CompilerSet makeprg=kx9asm\ --\ %:S
" SOURCE:LINE:COLUMN: MESSAGE; the program's own complaints (a file it
" cannot read) are kept as messages without a place.
CompilerSet errorformat=%f:%l:%c:\ %m,%+Gkx9asm:\ %.%#

let &cpo = s:cpo_save
unlet s:cpo_save
