" Vim syntax file
" Language:	KX9 assembly (kx9edit, kx9asm)
" Filenames:	*.kx9

if exists("b:current_syntax")
  finish
endif

" The assembler makes the text capitals before it reads it.
syntax case ignore

" It reads columns 1 to 79 of a line and never what lies past them: every
" item below ends by column 79, and kx9Overflow marks the rest.

" A comment is a line whose first non-blank character is ";". Text after an
" operand is not one: the assembler may still find a mnemonic in it.
syn match kx9Comment "^\s*;\%(\%<80c.\)*"

" An origin line: "@" and the two characters after it, the next address.
syn match kx9Origin "^\s*\zs@\%(\%<80c.\)\{,2}"

" A label where it is defined: the first word of a line, up to its ":",
" unless its first three letters occur in the run of mnemonics (the
" assembler then reads the line as an instruction without a label).
syn match kx9Label "^\s*\zs\%(LDA\|DAL\|ALD\|LDB\|DBM\|BMO\|MOV\|OVM\|VMA\|MAB\|ABS\|BSU\|SUB\|UBA\|BAD\|ADD\|DDA\|DAN\|AND\|NDN\|DNO\|NOT\|OTJ\|TJM\|JMP\|MPJ\|PJP\|JPS\|PSJ\|SJP\|JPO\|POC\|OCA\|CAL\|ALR\|LRE\|RET\|ETR\|TRL\|RLA\|LAR\|ARR\|RRA\|RAH\|AHL\|HLT\|LTD\|TDE\|DEF\)\@![^ \t;@:]\%(\%<80c[^ \t:]\)*\ze:"

syn match kx9Mnemonic "\%<78c\<\%(MAB\|SUB\|ADD\|AND\|NOT\|RET\|HLT\)\>"
syn match kx9Mnemonic "\%<78c\<\%(LDA\|LDB\|MOV\|JMP\|JPS\|JPO\|CAL\)\>" nextgroup=kx9AdrGap
syn match kx9Mnemonic "\%<78c\<\%(RLA\|RRA\|DEF\)\>" nextgroup=kx9DataGap

" The column right after the mnemonic is passed over, whatever it holds,
" then the blanks before the operand.
syn match kx9AdrGap "\%<80c.\%(\%<80c\s\)*" contained nextgroup=kx9Address,kx9LabelRef
syn match kx9DataGap "\%<80c.\%(\%<80c\s\)*" contained nextgroup=kx9Data
" An address: "@" and the two characters after it, or a label up to a blank.
syn match kx9Address "\%<79c@\%(\%<80c.\)\{,2}" contained
syn match kx9LabelRef "\%<79c[^ \t@]\%(\%<80c\S\)*" contained
" A data operand: the four characters from its first.
syn match kx9Data "\%<79c\S\%(\%<80c.\)\{,3}" contained

" Last, so that it wins where another item could start at column 80.
syn match kx9Overflow "\%>79c.\+"

hi def link kx9Comment Comment
hi def link kx9Origin PreProc
hi def link kx9Label Label
hi def link kx9Mnemonic Statement
hi def link kx9Address Number
hi def link kx9LabelRef Identifier
hi def link kx9Data String
hi def link kx9Overflow Error

let b:current_syntax = "kx9"
